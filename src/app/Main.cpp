#include "app/Main.h"

#include <QApplication>
#include <QMainWindow>

int Main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vostral"));
    QMainWindow window;
    window.show();
    return app.exec();
}
