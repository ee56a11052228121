#pragma once
#include <QtWidgets/QCheckBox>
