/*
 * Keeps the chosen state in the button, and the accessible interface reads it from there at each
 * query, so there is no second copy to keep in step. The factory picks out these buttons by class.
 * The setter stores the new state before it sends the event, so a screen reader that asks back at
 * once gets the new answer.
 */
#include "ui/page_tab_button.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace mrv::ui {
namespace {

class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(PageTabButton* tab)
        : QAccessibleWidget(tab, QAccessible::PageTab), tab_(tab) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && tab_->accessibleName().isEmpty()) return tab_->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = tab_->selected();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            tab_->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    PageTabButton* tab_;
};

QAccessibleInterface* page_tab_accessible(const QString&, QObject* object) {
    auto* tab = qobject_cast<PageTabButton*>(object);
    return tab ? new PageTabAccessible(tab) : nullptr;
}

}  // namespace

PageTabButton::PageTabButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // The static's initialiser runs once, so the factory is registered by the first button built
    // and not again.
    static const bool accessible = (QAccessible::installFactory(page_tab_accessible), true);
    (void)accessible;
}

void PageTabButton::set_selected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    if (QAccessible::isActive()) {
        // This state marks which flags changed, not their new values, so it is true on deselection
        // too.
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace mrv::ui
