#pragma once

#include <QCoreApplication>
#include <QObject>

class QAction;
class QWidget;

// Tools → Language: its two entries are checkable and exclusive and mark the
// language of this run, and after a choice the one the next start will use.
// A choice is stored and takes effect at that start, when the translators are
// installed before the window is built; nothing is retranslated now.
class LanguageMenu : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(TAVRIXConfig)

public:
    // The actions are the window's; the window is the parent of the box that
    // asks for a restart.
    LanguageMenu(QWidget *window, QAction *english, QAction *russian);

    void chooseEnglish();
    void chooseRussian();

private:
    void choose(const QString &language);

    QWidget *window;
};
