/*
 * Keeps a map of the requested role values for the model row whose pid matches, and rereads it
 * only when it may have changed. setModel, setPid and setRoles each end in read, directly or
 * through setRoles. rowChanged reads again only when a dataChanged range covers the row and names
 * one of the requested roles. read emits valuesChanged only when the new map differs from the old
 * one.
 */
#include "AppRowValues.h"

#include "ui/FollowRows.h"

#include <algorithm>

namespace tessaphone::app {

AppRowValues::AppRowValues(QObject* parent) : QObject(parent) {}

void AppRowValues::setModel(control::AppListModel* model) {
    if (model == model_) return;
    // Drops every connection from the old model to this object, so a replaced model's dataChanged
    // no longer reaches rowChanged.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &AppRowValues::rowChanged);
        followRows(model, this, &AppRowValues::read);
    }
    // Role IDs depend on the model, so they are resolved again against the new one; with no model,
    // roleIDs_ is left empty.
    setRoles(roles_);
    emit modelChanged();
}

void AppRowValues::setPid(const QVariant& pid) {
    if (pid == pid_) return;
    pid_ = pid;
    read();
    emit pidChanged();
}

void AppRowValues::setRoles(const QStringList& roles) {
    const bool changed = roles != roles_;
    roles_ = roles;
    roleIDs_.clear();
    if (model_) {
        const auto names = model_->roleNames();
        // A name the model does not know maps to -1, which keeps roleIDs_ the same length as
        // roles_ so that read can index both with the same i.
        for (const QString& role : roles_) roleIDs_.append(names.key(role.toUtf8(), -1));
    }
    read();
    if (changed) emit rolesChanged();
}

void AppRowValues::rowChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& changedRoles) {
    bool pidOk = false;
    const int pid = pid_.toInt(&pidOk);
    if (!model_ || !pidOk) return;
    const int row = model_->rowOf(pid);
    if (row < from.row() || row > to.row()) return;
    // An empty changedRoles list means any role may have changed, so it always counts as naming
    // one of ours.
    const bool named = changedRoles.isEmpty() ||
                       std::any_of(roleIDs_.begin(), roleIDs_.end(), [&](int role) { return changedRoles.contains(role); });
    if (named) read();
}

void AppRowValues::read() {
    QVariantMap values;
    bool pidOk = false;
    // A null pid, or one that does not convert to an int, leaves pidOk false, so row is -1 and
    // values becomes an empty map.
    const int pid = pid_.isNull() ? 0 : pid_.toInt(&pidOk);
    const int row = model_ && pidOk ? model_->rowOf(pid) : -1;
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        for (qsizetype i = 0; i < roles_.size(); ++i) values.insert(roles_[i], model_->data(index, roleIDs_[i]));
    }
    // Equal maps emit nothing, so a binding on values is not woken when the row's values did not
    // actually change.
    if (values == values_) return;
    values_ = values;
    emit valuesChanged();
}

}  // namespace tessaphone::app
