#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "control/AppListModel.h"

namespace tessaphone::app {

// Some roles of one application's row of a controller list model, by role name, following that
// row: `values` changes only when one of the named roles of that row changed (or the row came or
// went), so a binding on it is not woken by the level readings of every tick. Empty while the
// model holds no row for `pid`.
//
//   AppRowValues { id: selected; model: Mixer.applications; pid: Mixer.selectedConsolePID
//                  roles: ["eqGains", "compressor"] }
class AppRowValues : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tessaphone::control::AppListModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QVariant pid READ pid WRITE setPid NOTIFY pidChanged)
    Q_PROPERTY(QStringList roles READ roles WRITE setRoles NOTIFY rolesChanged)
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)

public:
    explicit AppRowValues(QObject* parent = nullptr);

    control::AppListModel* model() const { return model_.data(); }
    void setModel(control::AppListModel* model);
    QVariant pid() const { return pid_; }
    void setPid(const QVariant& pid);
    QStringList roles() const { return roles_; }
    void setRoles(const QStringList& roles);
    QVariantMap values() const { return values_; }

signals:
    void modelChanged();
    void pidChanged();
    void rolesChanged();
    void valuesChanged();

private:
    void read();
    void rowChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& changedRoles);

    QPointer<control::AppListModel> model_;
    QVariant pid_;
    QStringList roles_;
    // The model's role of each name in roles_.
    QList<int> roleIDs_;
    QVariantMap values_;
};

}  // namespace tessaphone::app
