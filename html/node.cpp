#include "html/node.h"
