#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace Ostrel::UI {

// The end-user agreement, shown at start until it has been accepted on this
// machine. "Accept" unlocks once the text has been scrolled to its end and
// leaves the marker "EULA.cv2" in the temporary folder; "Decline" ends the
// process with exit code -1.
class EULADialog : public QDialog {
    Q_OBJECT
public:
    explicit EULADialog(QWidget* parent = nullptr);
    ~EULADialog() override;

    // The marker's path: the temporary folder and "EULA.cv2".
    static QString markerPath();
    // Creates the marker as a new file; never writes through an existing
    // file or a link planted under its name. False when it was not created.
    static bool writeMarker();
    // Creates a marker file in the shared temporary folder the same safe way,
    // holding `contents`. False, with a warning, when it was not created.
    static bool createMarker(const QString& path, const QByteArray& contents);

    // Enables "Accept" once the text's scroll bar stands at its maximum.
    void enableAccept(int value);

    QPushButton* acceptButton() const { return m_acceptButton; }
    QPushButton* declineButton() const { return m_declineButton; }
    QTextBrowser* eulaText() const { return m_eulaText; }

public slots:
    void checkInputA();
    void checkInputD();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enableWhenNothingToScroll();

    QLabel* m_label = nullptr;
    QTextBrowser* m_eulaText = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QPushButton* m_declineButton = nullptr;
};

} // namespace Ostrel::UI
