#pragma once

#include <QObject>

namespace Ostrel::Network {

// Tells listeners (the settings page) that the interface list was reconciled
// after the number of usable interfaces changed.
class InterfaceNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void InterfacesUpdated();
};

} // namespace Ostrel::Network
