/*
 * Runs a modal two-button question, blocking the caller until it is answered.
 */
#include "ui/questionbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool askToGoOn(QWidget *parent, const QString &question, const QString &goOn)
{
    QMessageBox box(QMessageBox::Question,
                    QCoreApplication::translate("TAVRIXConfig", "TAVRIX Config"), question,
                    QMessageBox::NoButton, parent);
    QPushButton *accept = box.addButton(goOn, QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    // Compared by pointer; Escape or closing the box counts as Cancel and gives false.
    return box.clickedButton() == accept;
}
