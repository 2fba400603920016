#include <QtTest>
class tst_SocketController : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_SocketController)
#include "tst_SocketController.moc"
