#include "savesteps.h"

namespace {

SaveStepWatcher& watcher() {
    static SaveStepWatcher current;
    return current;
}

} // namespace

void watchSaveSteps(const SaveStepWatcher& newWatcher) {
    watcher() = newWatcher;
}

void reachSaveStep(SaveStep step, const QString& file) {
    if (watcher())
        watcher()(step, file);
}
