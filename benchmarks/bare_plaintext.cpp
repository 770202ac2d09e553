// A bare QPlainTextEdit, the yardstick of the editor's start-up and typing benchmarks: it reads
// the file it is given in one piece, decodes it as the program does and shows it.
//
//     bare_plaintext [FILE]

#include "CodePage.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: bare_plaintext [FILE]\n");
        return 2;
    }
    QPlainTextEdit editor;
    if (argc == 2) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        editor.setPlainText(CodePage::system().decode(file.readAll()));
    }
    editor.show();
    return application.exec();
}
