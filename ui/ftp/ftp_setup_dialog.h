#pragma once
// The FTP server's settings (the sheet "Ftp Connection"): "General" with host, port, login
// and password and the "Test" button with its status; "Advanced" with the remote folder,
// the code page, the security, "Anonymous" and "Passive mode". "Done" checks that host and
// login are given and saves the settings.
//
// Threading: the window thread.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "ftp/ftp_setup_fields.h"
#include "ui/framework/dialog_page.h"
#include "ui/framework/property_sheet.h"

namespace talvo {
class Prompter;
}

namespace talvo::ui {

class FtpSetupSheet : public PropertySheet {
  Q_OBJECT

 public:
  FtpSetupSheet(Prompter* prompter, QWidget* owner);

  QLineEdit* host() const { return host_; }
  QLineEdit* port() const { return port_; }
  QLineEdit* login() const { return login_; }
  QLineEdit* password() const { return password_; }
  QCheckBox* anonymous() const { return anonymous_; }
  QLineEdit* remote_folder() const { return folder_; }
  QComboBox* code_page() const { return code_page_; }
  QCheckBox* passive() const { return passive_; }
  QComboBox* security() const { return security_; }
  QPushButton* test() const { return test_; }
  QLabel* test_status() const { return status_; }

  // What the pages show now.
  FtpSetupFields Fields() const;
  QString Title() const override;
  bool OnCommand(uint32_t id) override;

 private:
  void Show(const FtpSetupFields& fields);

  Prompter* prompter_;
  QLineEdit* host_;
  QLineEdit* port_;
  QLineEdit* login_;
  QLineEdit* password_;
  QLabel* login_label_;
  QLabel* password_label_;
  QCheckBox* anonymous_;
  QLineEdit* folder_;
  QComboBox* code_page_;
  QCheckBox* passive_;
  QComboBox* security_;
  QLabel* security_label_;
  QPushButton* test_;
  QLabel* status_;
};

// Runs the sheet; true when the settings were saved.
bool FtpSetupDialog(Prompter* prompter, QWidget* owner);

}  // namespace talvo::ui
