#pragma once

#include "Config/I_DynamicConfig.h"

#include <QHash>

namespace Ostrel::Config {

// A text value as the text form holds it: every control character (below
// 0x20, and 0x7F) as a blank. The form is one line per field, so a line feed
// in a value would end its line; a node receives the value as it was saved
// or loaded, and keeps its length in bytes (it still fits its slot).
QString blankControlCharacters(QString text);

// An ordered list of named, typed fields. Its text form is the content of
// the ".cfg" node configuration files: one "name#type:value" line per field.
class DynamicConfig : public I_DynamicConfig {
public:
    DynamicConfig() = default;
    explicit DynamicConfig(const QString& text);

    DynamicConfigField* createField(const QString& name) override;
    DynamicConfigField* getField(const QString& name) override;
    void removeField(const QString& name) override;
    QList<DynamicConfigField>& getAllFields() override { return m_fields; }
    void printAllFields() override;
    bool fieldExists(const QString& name) const override;
    QString toString() const override;
    void fromString(const QString& text) override;
    void fromOther(I_DynamicConfig* other) override;
    void merge(I_DynamicConfig* other) override;

private:
    int indexOf(const QString& name) const;
    QHash<QString, int> nameIndex() const;

    QList<DynamicConfigField> m_fields;
};

} // namespace Ostrel::Config
