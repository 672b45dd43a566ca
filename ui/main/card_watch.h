#pragma once
// Watches the device's storage cards for the main window: a change of the inserted cards
// (one inserted, removed, added or taken away) is reported as the shell's storage-card
// notification. The cards are looked at every two seconds.
//
// Threading: the window thread.

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace talvo::ui {

class CardWatch : public QObject {
  Q_OBJECT

 public:
  explicit CardWatch(QObject* parent = nullptr);
  // Looks at the cards now; emits changed() when they differ from the last look.
  void Check();

 signals:
  void changed();

 private:
  static QStringList InsertedCards();

  QStringList last_;
  QTimer timer_;
};

}  // namespace talvo::ui
