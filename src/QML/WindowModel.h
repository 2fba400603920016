#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace Ostrel {

// One QML window: its root object and its title.
class WindowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString windowTitle READ windowTitle WRITE setWindowTitle NOTIFY WindowTitleChanged)
public:
    explicit WindowModel(QObject* parent = nullptr);
    ~WindowModel() override;

    QObject* windowObject() const { return window; }
    // Takes the window's root object; a window held before is not deleted.
    void setWindow(QObject* root) { window = root; }

    QString windowTitle() const { return m_windowTitle; }
    void setWindowTitle(const QString& title);

signals:
    void WindowTitleChanged(const Ostrel::WindowModel* model);

public slots:
    // Deletes the window, if any; afterwards no window is held.
    void Delete();

private:
    // Guarded: a window that goes away by other means (its engine ends)
    // reads as no window instead of a dangling one.
    QPointer<QObject> window;
    QString m_windowTitle;
};

} // namespace Ostrel

Q_DECLARE_METATYPE(const Ostrel::WindowModel*)
