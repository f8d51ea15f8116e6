cc -std=c11 -Wall -Wextra -Werror main.c $(pkg-config --cflags --libs vkbcore) -o consumer
