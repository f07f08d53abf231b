// Widget test programs run with a QApplication, made by the shared test main.
#include <QApplication>

#include <memory>

namespace QuorvantaTest {
std::unique_ptr<QGuiApplication> makeApplication(int &argc, char **argv)
{
    return std::make_unique<QApplication>(argc, argv);
}
} // namespace QuorvantaTest
