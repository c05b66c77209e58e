#pragma once

// Which readers a command works on: the one attached, those with the serial
// numbers or in the places asked for, the one on a port, or every one.

#include "station/readers.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the command line chose: --serial and --path (each repeatable),
// --port, --all.
struct ReaderChoice {
    QStringList serials;
    // Places, as readerPlace() gives them ("1-1.4").
    QStringList places;
    QString port;
    bool all = false;
};

struct ReaderSelection {
    QList<ListedReader> readers;
    QString problem;
    // Waiting cannot help: the choice itself is wrong.
    bool final = false;
    // The command line chose ambiguously: a usage error.
    bool usage = false;
};

// The physical readers of the listing that the choice names, each once and in
// the order of the listing; or, when it names none or too many, why not.
ReaderSelection selectReaders(const QList<ListedReader> &interfaces, const ReaderChoice &choice);
