#pragma once

#include <QStringList>

// Keeps the copies of the bundled families that are installed on the system out of this
// process's font lookups, so that text is drawn from the bundled faces alone and the installed
// files are neither matched nor mapped. Call before the first font lookup (Qt reads the system's
// font list once); the faces registered from memory afterwards are not affected. Returns false
// where the platform's font configuration could not be replaced (the installed copies then stay
// visible, which only costs memory).
bool hideInstalledFaces(const QStringList& families);
