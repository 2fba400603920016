#pragma once

#include <QByteArray>
#include <QString>

namespace Ostrel::Config {

// One named, typed value of a configuration record.
class DynamicConfigField {
public:
    enum Type { Text = 0, Integer = 1, Bytes = 2 };

    DynamicConfigField() = default;
    explicit DynamicConfigField(QString name);

    void setData(const QString& text); // UTF-8 bytes and one NUL
    void setData(const char* text) { setData(QString::fromUtf8(text)); }
    void setData(int value);           // four bytes, host order
    void setData(const QByteArray& bytes);

    QString getValueString() const;
    // Missing bytes of a short field count as zero; nothing past the data is read.
    int getValueInt() const;
    char getValueChar() const;
    QByteArray getValue() const { return m_data; }
    const QString& getName() const { return m_name; }
    int getType() const { return m_type; }

    // Used by merge, which takes over another field's name, type and data.
    void assign(const DynamicConfigField& other) { *this = other; }

private:
    QByteArray m_data;
    QString m_name;
    int m_type = Integer;
};

} // namespace Ostrel::Config
