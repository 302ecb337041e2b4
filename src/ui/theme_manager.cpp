/*
 * Keeps the current drawing palette in shared ownership and calls subscribers when it is replaced.
 * A switch installs the new palette first, then restyles the application, then notifies, so a
 * callback that asks for palette() already gets the new one. Construction only picks the palette
 * and leaves the application's appearance alone.
 */
#include "ui/theme_manager.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>

namespace mrv::ui {

ThemeManager::ThemeManager(bool dark)
    : palette_(std::make_shared<const Palette>(Palette::drawing(dark))) {}

// Only records the callback: it first runs at the next switch, so the caller applies the current
// palette itself.
void ThemeManager::subscribe(QObject* owner, Callback callback) {
    subscribers_.push_back({QPointer<QObject>(owner), std::move(callback)});
}

void ThemeManager::set_dark(bool dark) {
    if (dark == palette_->is_dark) return;
    palette_ = std::make_shared<const Palette>(Palette::drawing(dark));
    apply_appearance(dark);

    // Destroyed widgets leave the list here; callbacks added while notifying wait for the next
    // change.
    std::erase_if(subscribers_, [](const Subscriber& s) { return s.owner.isNull(); });
    // Iterates over a copy, as a callback may subscribe and so reallocate the list.
    const auto current = subscribers_;
    // Holds this palette alive for the whole loop, even if a callback calls set_dark and replaces
    // `palette_`.
    const auto keep = palette_;
    for (const auto& s : current) {
        // Checked again here because an earlier callback may have destroyed this owner.
        if (s.owner.isNull()) continue;
        try {
            s.callback(*keep);
        } catch (...) {
            // One broken widget must not keep the others in the old theme.
        }
    }
}

void apply_appearance(bool dark) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    const Palette& p = Palette::drawing(dark);
    QPalette qp;
    qp.setColor(QPalette::Window, p.bg_raised);
    qp.setColor(QPalette::WindowText, p.text);
    qp.setColor(QPalette::Base, p.surface);
    qp.setColor(QPalette::AlternateBase, p.surface2);
    qp.setColor(QPalette::Text, p.text);
    qp.setColor(QPalette::Button, p.surface2);
    qp.setColor(QPalette::ButtonText, p.text);
    qp.setColor(QPalette::ToolTipBase, p.surface3);
    qp.setColor(QPalette::ToolTipText, p.text);
    qp.setColor(QPalette::PlaceholderText, p.muted);
    qp.setColor(QPalette::Highlight, p.accent);
    qp.setColor(QPalette::HighlightedText, p.on_accent);
    qp.setColor(QPalette::Link, p.accent);
    qp.setColor(QPalette::Mid, p.border);
    qp.setColor(QPalette::Disabled, QPalette::Text, p.muted);
    qp.setColor(QPalette::Disabled, QPalette::ButtonText, p.muted);
    qp.setColor(QPalette::Disabled, QPalette::WindowText, p.muted);
    QApplication::setPalette(qp);
}

}  // namespace mrv::ui
