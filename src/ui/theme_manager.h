#pragma once
// Owns the current palette and tells the drawn widgets when the theme changes.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "ui/palette.h"

namespace mrv::ui {

class ThemeManager {
public:
    using Callback = std::function<void(const Palette&)>;

    explicit ThemeManager(bool dark = true);

    const Palette& palette() const { return *palette_; }
    std::shared_ptr<const Palette> palette_ptr() const { return palette_; }

    // Calls `callback` with each new palette for as long as `owner` lives; the same owner may
    // subscribe more than once.
    void subscribe(QObject* owner, Callback callback);

    // Switches the theme: a new palette, the application's appearance, then every live subscriber
    // in subscription order. A subscriber that throws stays subscribed and the others still run.
    void set_dark(bool dark);

private:
    struct Subscriber {
        QPointer<QObject> owner;
        Callback callback;
    };
    std::shared_ptr<const Palette> palette_;
    std::vector<Subscriber> subscribers_;
};

// Sets the application's standard palette (menus, message boxes, native dialogs) to dark or light.
void apply_appearance(bool dark);

}  // namespace mrv::ui
