#pragma once

#include "core/readerid.h"

#include <QString>

// Why a chosen reader could not be opened, when the cause is plain to see: the
// user may not read and write its device node. Texts in context "Application".

// Where the reader lives in /dev: the HID path as listed, or the device node
// of the port (a bare port name lives in /dev). Empty when it shows no node.
QString readerNodePath(const ReaderId &id);

// The advice for a node that access() refused with accessError (an errno
// value, 0 when access was granted). Only EACCES is a permission problem; then
// the advice names the udev rule and, for a serial port, the group that owns
// the node (ownerGroup; empty for root's group, which nobody should join).
// Empty otherwise.
QString permissionHint(bool serialPort, const QString &nodePath, int accessError,
                       const QString &ownerGroup);

// Looks at the reader's node now and returns permissionHint() for it; empty
// when the node does not exist or may be opened.
QString connectionProblemHint(const ReaderId &id);

// What connectionProblemHint() advises on, as a value: the node the user may
// not open (empty when there is nothing to advise) and the group that owns a
// serial port (empty for root's group and for a HID node).
struct PermissionProblem {
    QString node;
    QString group;
};
PermissionProblem connectionPermissionProblem(const ReaderId &id);
// The advice for it (empty for none): translated, or in English as written.
QString permissionProblemText(const PermissionProblem &problem, bool translated = true);
