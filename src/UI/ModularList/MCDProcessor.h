#pragma once

#include <QObject>

namespace Ostrel::UI::Private {

// Passes presses of the push buttons placed in list cells on to the scripts.
// One process-wide instance, made by the first button.
class MCDProcessor : public QObject {
    Q_OBJECT
public:
    static MCDProcessor* getInstance();

public slots:
    void buttonFieldPress() const;
};

} // namespace Ostrel::UI::Private
