#include "basedatagroups.h"

#include <QCheckBox>
#include <QListWidget>
#include <QListWidgetItem>

const QList<BaseDataGroup> BASE_DATA_GROUPS = {
    {QStringLiteral("Classes"),
     {QStringLiteral("langue"), QStringLiteral("section"), QStringLiteral("niveau"),
      QStringLiteral("classe")}},
    {QStringLiteral("Finances"),
     {QStringLiteral("banque"), QStringLiteral("frais"), QStringLiteral("frais_niveau"),
      QStringLiteral("motif_reduction")}},
    {QStringLiteral("Enseignement"),
     {QStringLiteral("lecon"), QStringLiteral("grade"), QStringLiteral("departement"),
      QStringLiteral("fonction"), QStringLiteral("matiere"), QStringLiteral("cotes"),
      QStringLiteral("appreciations")}},
    {QStringLiteral("Dépenses"), {QStringLiteral("catcharge"), QStringLiteral("charge")}},
    {QStringLiteral("Contacts du personnels"),
     {QStringLiteral("cgroup"), QStringLiteral("contact"), QStringLiteral("contactgroup")}},
    {QStringLiteral("Paramètres"), {QStringLiteral("parametres"), QStringLiteral("parametres_values")}},
    {QStringLiteral("Examens"),
     {QStringLiteral("examens"), QStringLiteral("series"), QStringLiteral("examens_series")}},
};

namespace baseDataGroupList {

void load(QListWidget* list, QCheckBox* selectAll) {
    list->clear();
    for (const BaseDataGroup& group : BASE_DATA_GROUPS) {
        auto* item = new QListWidgetItem(list);
        item->setText(group.label);
        item->setData(Qt::UserRole, group.tables);
        item->setCheckState(Qt::Checked);
    }
    selectAll->setCheckState(Qt::Checked);
}

void applySelectAll(QListWidget* list, const QCheckBox* selectAll) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(selectAll->isChecked() ? Qt::Checked : Qt::Unchecked);
}

QStringList selectedTables(const QListWidget* list) {
    QStringList tables;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->data(Qt::CheckStateRole).toInt() == Qt::Checked)
            tables << item->data(Qt::UserRole).toStringList();
    }
    return tables;
}

} // namespace baseDataGroupList
