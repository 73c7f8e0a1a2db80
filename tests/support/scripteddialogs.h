#pragma once

#include "dialogs.h"

#include <QList>
#include <QQueue>
#include <QVariant>

// Answers the program's dialogs from a queue and records every one shown.
// Boxes with the single button Ok need no answer; questions, file choosers and text prompts
// take the next queued answer, and one without an answer is recorded as unanswered
// (answered No or cancelled) so the test fails with its text instead of hanging.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind; // "information", "warning", "critical", "question", "file", "text"
        QString title;
        QString text;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answerButton(QMessageBox::StandardButton button);
    void answerFiles(const QStringList& files);
    void cancelFiles();
    void answerText(const QString& text, bool ok = true);

    const QList<Shown>& shown() const;
    QStringList texts() const;
    QStringList kinds() const;
    // Every box shown as one line of text, as box() writes it.
    QStringList boxes() const;
    const QList<FileDialogRequest>& fileRequests() const;
    const QStringList& unanswered() const;
    int pendingAnswers() const;
    void clear();

    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    std::optional<QStringList> chooseFiles(QWidget* parent, const FileDialogRequest& request) override;
    QString getText(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode mode,
                    const QString& text, bool* ok) override;

private:
    struct Answer {
        enum Kind { Button, Files, Text } kind;
        QVariant value;
        bool ok = true;
    };
    bool takeAnswer(Answer::Kind kind, const QString& what, Answer* answer);

    QQueue<Answer> m_answers;
    QList<Shown> m_shown;
    QList<FileDialogRequest> m_fileRequests;
    QStringList m_unanswered;
};

// One shown box as a line of text: "kind | title | text".
QString box(const QString& kind, const QString& title, const QString& text);
