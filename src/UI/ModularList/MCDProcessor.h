#pragma once

#include <QObject>

namespace Ostrel::UI::Private {

// Passes presses of the push buttons placed in list cells on to the scripts
// of the list the button sits in. One process-wide instance, made by the
// first button; it holds nothing but the slot, so it reaches no engine or host.
class MCDProcessor : public QObject {
    Q_OBJECT
public:
    static MCDProcessor* getInstance();

public slots:
    void buttonFieldPress() const;
};

} // namespace Ostrel::UI::Private
