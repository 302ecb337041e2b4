#pragma once
// One running instance per user. A later launch connects to the running one's local server and
// asks it for its window; the running one answers and brings the window to the front.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

class QLocalSocket;

namespace mrv::app {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        primary,          // this process is the instance; later launches reach it
        handed_over,      // the running instance took over; end quietly
        nobody_answered,  // an instance is there but did not answer: still starting, or stuck
    };

    // `name` of the local server: default_name() unless a caller needs its own.
    explicit SingleInstance(QString name = default_name(), QObject* parent = nullptr);

    // Blocks for a few seconds at most (the first event loop has not started yet).
    // `wait_for_previous`: the previous instance is still ending, as after an update; give it
    // 6 s to go before treating it as running.
    Outcome acquire(bool wait_for_previous = false);

    // Per user; the environment variable MIRAVEL_INSTANCE_NAME replaces it, so that tests never
    // meet the user's real instance or each other.
    static QString default_name();

signals:
    // A later launch asked for the window. Delivered through the event loop.
    void activate_requested();

private:
    bool connect_to_instance(QLocalSocket& socket) const;
    bool someone_listens() const;
    void wait_while_someone_listens() const;
    // What asking the running instance for its window came to; nothing when none listens.
    std::optional<Outcome> hand_over() const;
    void on_connection();
    void read_request(QLocalSocket* socket);

    QString name_;
    QLocalServer server_;
};

// The note shown when an instance runs but did not answer; returns when the user closes it.
void show_already_running();
// The note shown when the program has nowhere to keep its files (`problem` says why); returns
// when the user closes it.
void show_no_data_folder(const std::string& problem);

}  // namespace mrv::app
