#include <QtTest>
class tst_InterfaceController : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_InterfaceController)
#include "tst_InterfaceController.moc"
