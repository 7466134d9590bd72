#pragma once
#include <QString>
#include <QtCore/QJsonObject>
#include <vector>
