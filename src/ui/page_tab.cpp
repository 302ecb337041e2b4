/*
 * Keeps a push button's chosen state in a dynamic property that does two jobs: its presence tells
 * the accessibility factory that the button is a tab, and its value is reported as the selected
 * state. The setter stores the property first and then announces a change.
 */
#include "ui/page_tab.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>

namespace mrv::ui {
namespace {

const char* const SELECTED = "mrvPageTabSelected";

class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QPushButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->property(SELECTED).toBool();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

QAccessibleInterface* page_tab_accessible(const QString&, QObject* object) {
    // Validity is tested, not the value: an unselected tab holds false, which is valid, while a
    // button never given the property gets null here.
    auto* button = qobject_cast<QPushButton*>(object);
    return button && button->property(SELECTED).isValid() ? new PageTabAccessible(button) : nullptr;
}

}  // namespace

void set_page_tab(QPushButton* button, bool selected) {
    static const bool installed = (QAccessible::installFactory(page_tab_accessible), true);
    (void)installed;
    // Read before the write below: an invalid value means a first call, which sets the initial
    // state and is not announced as a change.
    const QVariant before = button->property(SELECTED);
    button->setProperty(SELECTED, selected);
    if (before.isValid() && before.toBool() != selected && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace mrv::ui
