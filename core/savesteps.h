#pragma once

#include <QString>

#include <functional>

// The moments between the steps of a save, where whoever watches may act on the folder as another
// program or user may meanwhile: the tests hold a save there. Nothing watches in the program itself.
enum class SaveStep {
    CopyChanged,    // Qt wrote the change into the private copy; file: that copy
    ScratchCreated, // the scratch file exists beside the chosen file, empty; file: its path
    ScratchWritten, // it holds all its bytes, still closed to others
    BeforeReplace,  // it has the chosen file's mode and owner; both names are checked next
    Replacing,      // both names were as the save left them: it takes the chosen file's place now
};

using SaveStepWatcher = std::function<void(SaveStep step, const QString& file)>;

// One watcher at a time; an empty one ends the watching.
void watchSaveSteps(const SaveStepWatcher& watcher);
void reachSaveStep(SaveStep step, const QString& file);
