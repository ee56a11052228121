// What core may use: Qt Core and Qt Network.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QtCore/QObject>
#include <QtNetwork/QLocalSocket>
