#pragma once

#include <optional>
#include <vector>

#include <QUuid>

#include "control/KeyedListModel.h"
#include "control/AudioProfile.h"

namespace tessaphone::control {

// The saved profiles in their stored order, one row per profile id; the active one flagged.
// Follows the controller's profile list by removes, moves, inserts and dataChanged; never reset.
// Main thread only.
class ProfilesModel : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        profileIDRole = Qt::UserRole + 1,  // the id as text, without braces
        nameRole,
        iconRole,
        createdAtRole,  // seconds since the reference date
        isActiveRole,
    };
    Q_ENUM(Role)

    explicit ProfilesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const std::vector<AudioProfile>& profiles, std::optional<QUuid> active);

signals:
    void countChanged();

private:
    std::vector<AudioProfile> rows_;
    std::optional<QUuid> active_;
};

}  // namespace tessaphone::control
