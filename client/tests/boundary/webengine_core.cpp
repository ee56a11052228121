#include <QtWebEngineCore/QWebEnginePage>
