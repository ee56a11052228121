#include <QtGui/QWindow>
