#pragma once

#include <QString>

// The file-system steps of deploying a model program whose meaning differs
// between Windows and POSIX systems. Everything platform-dependent about a
// deployed program lives here.
class DeployedFile
{
public:
    // Copies a bundle entry to `target` (never overwriting) and leaves the
    // copy read-only and startable. A failed copy shows later as a failed
    // start, so nothing is reported here.
    static void copyFromBundle(const QString &bundlePath, const QString &target);

    // Makes a deployed copy deletable before it is replaced.
    static void makeRemovable(const QString &path);
};
