/*
 * Helpers for offscreen tests. FakeDialogs answers file dialogs, questions and integer prompts
 * from queues the test fills, and records every message, question, offered default name and
 * launched URL, counting file dialogs. FakeDialogsScope swaps the fake in for the life of a scope.
 * NewFrame builds a shown MainFrame with every command registered, and Screenshot saves a widget's
 * picture only when an environment variable names a directory.
 */
#include "guisupport.h"

#include <QDir>

#include "commands/commands.h"

namespace kel::ui::test {

QString FakeDialogs::OpenFile(QWidget*, const QString&, const QString&, const QString& default_name) {
  ++file_dialogs;
  default_names << default_name;
  return files.isEmpty() ? QString() : files.dequeue();
}

QString FakeDialogs::SaveFile(QWidget*, const QString&, const QString&, const QString& default_name) {
  ++file_dialogs;
  default_names << default_name;
  return files.isEmpty() ? QString() : files.dequeue();
}

void FakeDialogs::Message(QWidget*, const QString& text, QMessageBox::Icon) { messages << text; }

QMessageBox::StandardButton FakeDialogs::Question(QWidget*, const QString& text,
                                                  QMessageBox::StandardButtons) {
  messages << text;
  // Once the queued answers run out the answer is Cancel, so a test that queues nothing declines
  // every question.
  return answers.isEmpty() ? QMessageBox::Cancel : answers.dequeue();
}

bool FakeDialogs::OpenUrl(const QUrl& url) {
  launched << url;
  // Records the URL and then reports every launch as failed.
  return false;
}

std::optional<QColor> FakeDialogs::ChooseColor(QWidget*, const QColor&) { return std::nullopt; }

std::optional<int> FakeDialogs::AskInteger(QWidget*, const QString&, const QString&, int, int, int) {
  if (integers.isEmpty()) return std::nullopt;
  return integers.dequeue();
}

FakeDialogsScope::FakeDialogsScope() {
  auto fake = std::make_unique<FakeDialogs>();
  fake_ = fake.get();
  previous_ = InstallDialogs(std::move(fake));
}

FakeDialogsScope::~FakeDialogsScope() { InstallDialogs(std::move(previous_)); }

std::unique_ptr<MainFrame> NewFrame(QSize size) {
  // The frame starts from SetMemImg() and holds no image; commands are attached before it is sized
  // and shown.
  auto frame = std::make_unique<MainFrame>(SetMemImg());
  RegisterAllCommands(*frame);
  frame->resize(size);
  frame->show();
  return frame;
}

void Screenshot(QWidget& widget, const QString& name) {
  const QString dir = qEnvironmentVariable("KEL_SCREENSHOT_DIR");
  // Without the variable nothing is written, so ordinary runs leave no files; mkpath creates
  // missing parent directories as well.
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  widget.grab().save(QDir(dir).filePath(name + ".png"));
}

}  // namespace kel::ui::test
