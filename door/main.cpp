// Cadger Bell: the donation reminder. Filled in with the door core.
int main() { return 0; }
