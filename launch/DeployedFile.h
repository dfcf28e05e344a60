#pragma once

#include <QString>

// The file-system steps of deploying a model program whose meaning differs
// between Windows and POSIX systems. Everything platform-dependent about a
// deployed program lives here.
class DeployedFile
{
public:
    // What stands at a deployed program's path, as far as deploying cares.
    enum class Entry {
        Missing, // nothing: the program is copied there
        Present, // something to compare with the bundle entry by its digest
        Foreign, // something that is no copy of ours and must not be read or
                 // changed: only its name is taken back for the program
    };
    static Entry entryAt(const QString &path);

    // Copies a bundle entry to `target` (never overwriting) and leaves the
    // copy read-only and startable. A failed copy shows later as a failed
    // start, so nothing is reported here.
    static void copyFromBundle(const QString &bundlePath, const QString &target);

    // Makes a deployed copy deletable before it is replaced.
    static void makeRemovable(const QString &path);

    // Makes a copy whose content is current startable, where it lost that.
    // False when that cannot be done in place, so the copy must be replaced.
    static bool keepStartable(const QString &path);
};
