#pragma once
// The server picker: the automatic choice and the catalogue it is given, filtered by a search field
// as the user types. It says what the user chose and closes; the choice applies to the next test.

#include <QDialog>

#include <optional>
#include <string>

#include "settings/config.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mrv::app {

struct ShellColors;

class ServerDialog : public QDialog {
    Q_OBJECT

public:
    // Shows itself over `window` and holds the program's input while it lives. `selected`: the
    // current choice, nothing for the automatic one.
    ServerDialog(QWidget* window, const ShellColors& colors, Json servers,
                 std::optional<Json> selected);

    // Rows for the search text.
    void render();
    // `server` is a catalogue record, or nothing for the automatic choice.
    void choose(const std::optional<Json>& server);

    QLineEdit* query() const { return query_; }
    // The rows in their order; the active one starts with a star.
    QList<QPushButton*> rows() const;

signals:
    void server_chosen(const std::optional<mrv::Json>& server);

private:
    void add_row(const std::optional<Json>& server, const QString& name, bool active);

    const ShellColors& colors_;
    Json servers_;
    std::optional<Json> selected_;
    QLineEdit* query_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// Whether `candidate` (nothing: the automatic choice) is the window's current `selected`.
// Servers are the same when their ids read the same as text, so 7 and "7" are one server.
bool is_active_server(const std::optional<Json>& candidate, const std::optional<Json>& selected);

}  // namespace mrv::app
