#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QMessageBox>
#include <QThread>

#include <utility>

namespace mrv::app {
namespace {

constexpr int CONNECT_TIMEOUT_MS = 500;
constexpr int ANSWER_TIMEOUT_MS = 1500;
constexpr int PREVIOUS_WAIT_MS = 6000;
constexpr unsigned long PREVIOUS_WAIT_STEP_MS = 100;

const QByteArray ACTIVATE = "activate\n";
const QByteArray ACKNOWLEDGED = "ok\n";

// Only a name without a server, or one left behind by an instance that died, is free. A
// connection kept waiting, as behind a busy instance's full queue, means an instance is there.
bool name_is_free(const QLocalSocket& socket) {
    return socket.error() == QLocalSocket::ServerNotFoundError ||
           socket.error() == QLocalSocket::ConnectionRefusedError;
}

bool await_line(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    return true;
}

}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::on_connection);
}

QString SingleInstance::default_name() {
    const QString chosen = qEnvironmentVariable("MIRAVEL_INSTANCE_NAME");
    if (!chosen.isEmpty()) return chosen;
    // Local server names are shared by all users of the machine. The home folder tells users
    // apart on every system without asking it for account details.
    const QByteArray user =
        QCryptographicHash::hash(QDir::homePath().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("MiravelPC_SingleInstance_v2-") + QString::fromLatin1(user.left(16));
}

SingleInstance::Outcome SingleInstance::acquire(bool wait_for_previous) {
    if (wait_for_previous) wait_while_someone_listens();
    if (const auto outcome = hand_over()) return *outcome;
    if (server_.listen(name_)) return Outcome::primary;
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        // Another launch may have started listening since; if not, the name was left behind by
        // an instance that died without closing it.
        if (const auto outcome = hand_over()) return *outcome;
        QLocalServer::removeServer(name_);
        server_.listen(name_);
    }
    // Without a server later launches go unanswered, but running unguarded beats not running.
    return Outcome::primary;
}

bool SingleInstance::connect_to_instance(QLocalSocket& socket) const {
    socket.connectToServer(name_);
    return socket.waitForConnected(CONNECT_TIMEOUT_MS);
}

bool SingleInstance::someone_listens() const {
    QLocalSocket socket;
    return connect_to_instance(socket) || !name_is_free(socket);
}

void SingleInstance::wait_while_someone_listens() const {
    // A deadline rather than a count of tries: a busy instance makes each try slow.
    const QDeadlineTimer deadline(PREVIOUS_WAIT_MS);
    while (!deadline.hasExpired() && someone_listens()) QThread::msleep(PREVIOUS_WAIT_STEP_MS);
}

std::optional<SingleInstance::Outcome> SingleInstance::hand_over() const {
    QLocalSocket socket;
    if (!connect_to_instance(socket)) {
        if (name_is_free(socket)) return std::nullopt;
        return Outcome::nobody_answered;
    }
    const QDeadlineTimer deadline(ANSWER_TIMEOUT_MS);
    socket.write(ACTIVATE);
    socket.flush();
    if (await_line(socket, deadline) && socket.readLine() == ACKNOWLEDGED) {
        return Outcome::handed_over;
    }
    return Outcome::nobody_answered;
}

void SingleInstance::on_connection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_request(socket); });
    }
}

void SingleInstance::read_request(QLocalSocket* socket) {
    if (!socket->canReadLine()) return;
    const bool activate = socket->readLine() == ACTIVATE;
    if (activate) socket->write(ACKNOWLEDGED);
    socket->disconnectFromServer();
    if (activate) {
        QMetaObject::invokeMethod(this, &SingleInstance::activate_requested, Qt::QueuedConnection);
    }
}

void show_already_running() {
    QMessageBox::information(
        nullptr, QStringLiteral("Miravel"),
        QStringLiteral("Miravel уже запущен.\nЗначок приложения находится в трее возле часов."),
        QMessageBox::Ok);
}

void show_no_data_folder(const std::string& problem) {
    QMessageBox::critical(nullptr, QStringLiteral("Miravel"),
                          QStringLiteral("Miravel не запущен: ") + QString::fromStdString(problem) +
                              QStringLiteral("."),
                          QMessageBox::Ok);
}

}  // namespace mrv::app
