#pragma once

#include "QuorixUI/FormSection.h"

#include <QPointer>

#include <optional>

class AccountModel;
class PXButton;
class QLineEdit;
class QPlainTextEdit;

// The support form of the framework's account pane: what happened, an optional reply address and
// a send button whose action is the embedder's. The embedder owns the texts (it reads them and may
// set them), the sending state, the block, the message and the explanation; the section only
// shows them. When the service takes no support uploads the form gives way to one line. The
// device line closes the section.
class SupportSection : public FormSection
{
    Q_OBJECT
public:
    static constexpr int minimumLines = 3;
    static constexpr int maximumLines = 6;

    explicit SupportSection(AccountModel &model, QWidget *parent = nullptr);

    QString description() const;
    // Sets the text as it is; only a later edit is held to the service's limit.
    void setDescription(const QString &text);
    QString email() const;
    void setEmail(const QString &text);

    bool isSending() const { return m_sending; }
    void setSending(bool sending);
    bool isBlocked() const { return m_blocked; }
    void setBlocked(bool blocked);
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(const std::optional<QString> &message);
    QString explanation() const;
    void setExplanation(const QString &text);

    QWidget *form() const { return m_form; }
    PXLabel *unavailableLabel() const { return m_unavailable; }
    QPlainTextEdit *descriptionEdit() const { return m_description; }
    QLineEdit *emailEdit() const { return m_email; }
    PXButton *sendButton() const { return m_send; }
    PXLabel *messageLabel() const { return m_messageLabel; }
    PXLabel *deviceLabel() const { return m_device; }

Q_SIGNALS:
    // The send button was pressed.
    void sendRequested();
    void descriptionChanged(const QString &text);
    void emailChanged(const QString &text);

private:
    void descriptionEdited();
    void refresh();
    void fitDescriptionHeight();

    QPointer<AccountModel> m_model;
    QWidget *m_form = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLineEdit *m_email = nullptr;
    PXLabel *m_explanation = nullptr;
    PXButton *m_send = nullptr;
    PXLabel *m_messageLabel = nullptr;
    PXLabel *m_unavailable = nullptr;
    PXLabel *m_device = nullptr;
    bool m_sending = false;
    bool m_blocked = false;
    std::optional<QString> m_message;
    // Set while the section itself writes the description, so that the write is no user edit.
    bool m_writing = false;
};
