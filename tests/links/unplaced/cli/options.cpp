// A folder with no place in the layer order.
int windowAnswer();

int optionAnswer()
{
    return windowAnswer();
}
