#!/bin/sh
# Answers with escape sequences on both of its outputs, then fails.
printf '1\033[2J\n'
printf 'bad \033]0;title\007 \033[31mred\n' >&2
exit 4
