#pragma once

#include <QString>

class QWidget;

// A question whose answer goes on (the button's text, e.g. "&Read") or
// cancels, Cancel the default, titled as the window: true when the user chose
// to go on.
bool askToGoOn(QWidget *parent, const QString &question, const QString &goOn);
