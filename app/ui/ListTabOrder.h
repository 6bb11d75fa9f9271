#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Tab and Shift+Tab through a list view's rows in the model's order, also through rows the list
// has not built: a list builds only the rows near its view, and Qt's focus chain knows only the
// items that exist. Leaving a row, the keys go to the row after it (or before it); coming from
// outside the list, to its first row (or its last); a row not built yet is built first. The
// control reached is scrolled into view as FocusScroll shows one, also when the pointer last moved
// the view; a row that begins a section is shown with its section header where the two fit.
// Keys that stay inside one row, or never touch the list, are Qt's own.
//
//   ListTabOrder { list: list }
class ListTabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)

public:
    // How long one turn of finishing the rows the list is making may take; turns go on until the
    // row is there or nothing is being made.
    static constexpr int incubationSliceMs = 50;

    explicit ListTabOrder(QObject* parent = nullptr);

    QQuickItem* list() const { return list_; }
    void setList(QQuickItem* list);

signals:
    void listChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    // Moves the focus for a Tab (forward) or Shift+Tab; false when Qt's own move is right.
    bool moveFocus(bool forward);
    QQuickItem* contentItem() const;
    int count() const;
    QQuickItem* rowAt(int index) const;
    // The model index of the row that holds `item`, or -1 when no row of the list holds it.
    int rowIndexOf(const QQuickItem* item) const;
    // The row at `index`, built and scrolled to when the list has not built it.
    QQuickItem* buildRow(int index);
    // The section header the list placed right above the row at `index`, if any.
    QQuickItem* sectionHeaderOf(int index) const;
    void revealSectionHeader(int index, QQuickItem& focused);

    QPointer<QQuickItem> list_;
    QPointer<QQuickWindow> window_;
};

}  // namespace tessaphone::app
