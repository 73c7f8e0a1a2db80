#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QListWidget;

// A group of base-data tables, exported and imported together.
struct BaseDataGroup {
    QString label;
    QStringList tables;
};

extern const QList<BaseDataGroup> BASE_DATA_GROUPS;

// The group list that both base-data dialogs show: one checkable item per group.
namespace baseDataGroupList {

// Fills the list with every group ticked, and checks the select-all box.
void load(QListWidget* list, QCheckBox* selectAll);
// Gives every group the select-all box's state.
void applySelectAll(QListWidget* list, const QCheckBox* selectAll);
// The tables of the ticked groups, in group order and then table order.
QStringList selectedTables(const QListWidget* list);

} // namespace baseDataGroupList
