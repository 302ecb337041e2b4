#pragma once
// The server picker: the automatic choice and the catalogue it is given, filtered by a search field
// as the user types. It says what the user chose and closes; the choice applies to the next test.

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "engine/server.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mrv::app {

class ServerDialog : public QDialog {
    Q_OBJECT

public:
    // Shows itself over `window` and holds the program's input while it lives. `selected`: the
    // current choice, nothing for the automatic one.
    ServerDialog(QWidget* window, std::vector<Server> servers, std::optional<Server> selected);

    // Rows for the search text.
    void render();
    // `server` is a catalogue record, or nothing for the automatic choice.
    void choose(const std::optional<Server>& server);

    QLineEdit* query() const { return query_; }
    // The rows in their order; the active one starts with a star.
    QList<QPushButton*> rows() const;

signals:
    void server_chosen(const std::optional<mrv::Server>& server);

private:
    void add_row(const std::optional<Server>& server, const QString& name, bool active);

    std::vector<Server> servers_;
    std::optional<Server> selected_;
    QLineEdit* query_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* no_match_ = nullptr;  // said instead of rows when the search matches none
};

// Whether `candidate` (nothing: the automatic choice) is the window's current `selected`.
// Servers are the same when their ids read the same as text, so 7 and "7" are one server.
bool is_active_server(const std::optional<Server>& candidate,
                      const std::optional<Server>& selected);

}  // namespace mrv::app
