.include "\n"
