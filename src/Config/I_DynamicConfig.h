/*
 * Lets callers work on a list of named, typed fields without knowing the class that stores it.
 */
#pragma once

#include "Config/DynamicConfigField.h"

#include <QList>
#include <QString>

namespace Ostrel::Config {

class I_DynamicConfig {
public:
    virtual DynamicConfigField* createField(const QString& name) = 0;
    // DynamicConfig creates an absent field here; ask fieldExists first when absence matters.
    virtual DynamicConfigField* getField(const QString& name) = 0;
    virtual void removeField(const QString& name) = 0;
    virtual QList<DynamicConfigField>& getAllFields() = 0;
    virtual void printAllFields() = 0;
    virtual bool fieldExists(const QString& name) const = 0;
    virtual QString toString() const = 0;
    virtual void fromString(const QString& text) = 0;
    virtual void fromOther(I_DynamicConfig* other) = 0;
    // DynamicConfig updates only names it already has.
    virtual void merge(I_DynamicConfig* other) = 0;
    virtual ~I_DynamicConfig() = default;
};

} // namespace Ostrel::Config
